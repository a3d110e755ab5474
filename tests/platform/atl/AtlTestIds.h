/*
 * Dialog and control resource IDs shared by the ATL platform tests.
 */
#pragma once
#define IDD_ATL_TEST 200
#define IDD_ATL_MISSING 201
#define IDC_ATL_EDIT 2001
#define IDC_ATL_BUTTON 2002
