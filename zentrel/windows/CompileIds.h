// Resource identifiers of the compile window.
#pragma once

#define IDD_COMPILE 122
#define IDC_COMPILE_EDIT 40001
