/*
 * Resource IDs shared by the test and its dialog template.
 */
#pragma once
#define IDD_QUERY_DIALOG 300
#define IDC_QUERY_EDIT 301
