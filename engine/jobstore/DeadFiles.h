#pragma once
// The sweep of what processes that ended on the way (killed, say) left in
// the spool folder. A file goes once nothing holds it and nothing has
// written it for DeadFileMinutes, and, where a held file tells that its
// owner lives, once that file is free as well:
// - the temporary files of job objects and readers: T + "save.tmp",
//   "act.tmp", "job.tmp", "pag.tmp", and T + "_" + k + ".tmp";
// - page files N + "_" + i + ".pag" whose number file N + "pag.tmp" is not
//   held, and the page files N + ".pag" that earlier versions named;
// - unfinished prints, the spooler's NNNNN.TMP, with their entries in the
//   queue of the product's printer, and companions NNNNN.SHD whose spool
//   file is gone;
// - entries of that queue still spooling, made DeadFileMinutes ago or
//   more, whose print has neither an unfinished nor a finished spool file
//   (its program ended between making the entry and making the file);
// - on 95/98/Me, the spooler's page metafiles "EMF" + hex + ".tmp" in its
//   page folder, while no spool file (a live or waiting print may name
//   them) is in this folder, in a printer's spool folder or in that one.
#include <string>

inline constexpr unsigned DeadFileMinutes = 10;

void RemoveDeadFiles(const std::string &spoolFolder);
