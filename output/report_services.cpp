// output/report_services.cpp: path stripping for report and graph names.
#include "output/report_services.h"

#include "platform/paths.h"

namespace output {

void path_strip_dir(std::string* path) { *path = std::string(platform::path_file_part(*path)); }

}  // namespace output
