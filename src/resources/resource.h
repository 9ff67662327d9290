// Resource identifiers of corvane.exe.
#pragma once

#define IDR_MAINFRAME 128

// Dialog templates.
#define IDD_CORVANE_DIALOG 102
#define IDD_INSTALL_COMPONENT 131
#define IDD_DOWNLOAD_DIALOG 132
#define IDD_LANGUAGE_SELECTOR 148

// The hand shown over hyperlinks.
#define IDR_HAND_CURSOR 147

// Main dialog (102).
#define IDC_INSTALL 1000
#define IDC_COMPONENTS_LIST 1001
#define IDC_MESSAGE 1003
#define IDC_BANNER 1004
#define IDC_OSINFO 1005
#define IDC_SKIP 1007
#define IDC_OTHERINFO_LINK 1019

// Install-component and extraction dialogs (131).
#define IDC_INSTALL_MESSAGE 1008
#define IDC_BUSY_PROGRESS 1018

// Download dialog (132).
#define IDC_DOWNLOAD_CANCEL 1010
#define IDC_DOWNLOAD_PROGRESS 1011
#define IDC_DOWNLOAD_START 1012
#define IDC_DOWNLOAD_MESSAGE 1013
#define IDC_DOWNLOAD_STATUS 1014

// Language selector (148).
#define IDC_LANGUAGE_LIST 1020
