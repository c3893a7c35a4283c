// Ids shared by the dialog templates and the code that drives them. Kept free
// of anything but #define so the resource compiler can read it too. The
// tests' window reader (tests/support/box_reading.h) repeats the folder
// dialog's edit ids: change them together.
#pragma once

#define IDD_SETUP_PROGRESS 109
#define IDC_PERCENT_COMPLETE 1002

#define IDD_CHOOSE_FOLDER 113
#define IDC_PARENT_FOLDER 1097
#define IDC_BROWSE 1098
#define IDC_FOLDER_NAME 1099
