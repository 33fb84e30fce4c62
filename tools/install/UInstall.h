#pragma once
// The installer's steps: renames in its own folder, the driver and print
// processor files of the Windows family, their registration, the printer,
// and on NT 4 and 2000 the printer's spool folder.

// Renames the files of the family that lie in the installer's own folder.
// Always true.
bool PrepareFiles();
// Places, registers and adds; false after the error box, or when the
// printer's key does not open on NT 4 and 2000.
bool InstallPrinter();
// On NT 4 only: gives the printer its spool folder when it has none.
bool CheckSpoolDirectory();
