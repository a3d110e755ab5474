// Resource identifiers of the fuzzy search option dialog (jrecompat.rc).
#pragma once

#define IDD_FUZZY_OPTIONS 100

// One check box per flag bit: IDC_FLAG_FIRST + bit number.
#define IDC_FLAG_FIRST 1000
#define IDC_FLAG_CASE 1000
#define IDC_FLAG_WIDTH 1001
#define IDC_FLAG_KANA_WIDTH 1002
#define IDC_FLAG_KANA 1003
#define IDC_FLAG_CUSTOM 1004
#define IDC_FLAG_IGNORE 1005

// Custom1-Custom4: IDC_CUSTOM_FIRST + 0..3.
#define IDC_CUSTOM_FIRST 1010
#define IDC_CUSTOM1 1010
#define IDC_CUSTOM2 1011
#define IDC_CUSTOM3 1012
#define IDC_CUSTOM4 1013
#define IDC_IGNORE 1014
