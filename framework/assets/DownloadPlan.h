// What to fetch: archive name to the file names of that archive, both in ascending byte order;
// the empty archive name holds the loose program files of the working directory. Built and run
// on the main thread.
#pragma once

#include <map>
#include <set>
#include <string>

class DownloadPlan : public std::map<std::string, std::set<std::string>> {};
