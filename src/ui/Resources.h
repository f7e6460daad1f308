// Identifiers of the program's resources and menu commands.
#pragma once

#define IDD_ACCOUNT 100
#define IDC_ACCOUNT_USERNAME 101
#define IDC_ACCOUNT_PASSWORD 102
#define IDD_SPLASH 110
#define IDC_SPLASH_HIDE 111

#define IDM_UPDATE_NOW 200
#define IDM_REFRESH_HOSTS 201
#define IDM_CHECK_ALL 202
#define IDM_UNCHECK_ALL 203
#define IDM_EXIT 204
