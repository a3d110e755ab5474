// Templates and control identifiers of the prompt dialogs (resources of zentrel.dll).
#pragma once

#define IDD_INPUT 115
#define IDC_INPUT_EDIT 1055
#define IDC_INPUT_MESSAGE 1056

#define IDD_EDIT 102
#define IDC_EDIT_TEXT 1002
#define IDC_EDIT_LIST 1003
