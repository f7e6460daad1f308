// Identifiers of the pictures in pictures.rc.
#pragma once

// The program icon; the lowest icon number, so the shell shows it for ravo.exe.
#define IDI_PROGRAM 1
// The help button's picture.
#define IDI_HELP 2

// The state images, one icon each, numbered from IDI_STATE_FIRST by index.
#define IDI_STATE_FIRST IDI_STATE_00
#define IDI_STATE_00 300
#define IDI_STATE_01 301
#define IDI_STATE_02 302
#define IDI_STATE_03 303
#define IDI_STATE_04 304
#define IDI_STATE_05 305
#define IDI_STATE_06 306
#define IDI_STATE_07 307
#define IDI_STATE_08 308
#define IDI_STATE_09 309
#define IDI_STATE_10 310
#define IDI_STATE_11 311
#define IDI_STATE_12 312
#define IDI_STATE_13 313
#define IDI_STATE_14 314
#define IDI_STATE_15 315
#define IDI_STATE_16 316
#define IDI_STATE_17 317
#define IDI_STATE_18 318

// The about box logo and the splash picture as PNG (RCDATA), at 1x and 2x.
#define IDR_LOGO_100 400
#define IDR_LOGO_200 401
#define IDR_SPLASH_100 410
#define IDR_SPLASH_200 411
