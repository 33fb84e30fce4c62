#pragma once
// The installer's steps: the driver and print processor files of the
// Windows family, copied from the family folder beside the installer, their
// registration, the printer, and on NT 4 and 2000 the printer's spool
// folder. The installer's own folder is only read.

// Places, registers and adds; false after the error box, which names the
// file or the printer that failed and why.
bool InstallPrinter();
// On NT 4 only: gives the printer its spool folder when it has none.
bool CheckSpoolDirectory();
