// output/report_services.h: what the lower subsystems need of reports and
// graphs before they are built: stripping a path to its file name.
#pragma once
#include <string>

namespace output {

// Strips drive and directory in place, leaving name and extension: both "\"
// and "/" separate, and a drive colon ends the drive.
void path_strip_dir(std::string* path);

}  // namespace output
