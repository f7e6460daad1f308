// Identifiers of the program's resources and menu commands.
#pragma once


// Menu command identifiers (IDM_, 200 to 210) and control identifiers (IDC_, 300 to 303), kept in
// two separate ranges.
#define IDM_UPDATE_NOW 200
#define IDM_REFRESH_HOSTS 201
#define IDM_CHECK_ALL 202
#define IDM_UNCHECK_ALL 203
#define IDM_EXIT 204
#define IDM_COPY_ADDRESS 205
#define IDM_CLEAR_CONSOLE 206
#define IDM_SHOW 207
#define IDM_HIDE 208
#define IDM_ABOUT 209
#define IDM_MANAGE_HOSTS 210

#define IDC_BUTTON1 300
#define IDC_BUTTON2 301
#define IDC_SPEEDBUTTON3 302
#define IDC_LABEL6 303
