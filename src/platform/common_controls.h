// The common controls' window classes (the progress bar of the dialog templates among
// them). comctl32 is no KnownDLL, so it is not imported: it is loaded on first use,
// version 6 through the manifest's activation context, never from beside setup.exe.
#pragma once

// Registers the classes once per process, before the first window; once that worked,
// later calls only answer. False when comctl32 or its InitCommonControlsEx could not be
// had (a later call tries again); the dialogs then fail with their own error.
bool InitCommonControlClasses();
