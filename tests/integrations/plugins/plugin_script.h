#pragma once
// Shell scripts in a temporary folder standing in for plug-in programs.
#include <sys/stat.h>

#include <string>

#include "support/temp_folder.h"

// Writes an executable script (the body after "#!/bin/sh") and returns its path.
inline std::string WriteScript(const std::string& path, const std::string& body) {
    TempFolder::Write(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
    return path;
}

// A plug-in folder "plugins/<name>" under the folder, holding a program of its name.
inline std::string WritePlugInFolder(const TempFolder& folder, const std::string& name,
                                     const std::string& body) {
    mkdir((folder / "plugins").c_str(), 0755);
    const std::string plugin = folder / ("plugins/" + name);
    mkdir(plugin.c_str(), 0755);
    WriteScript(plugin + "/" + name, body);
    return plugin;
}
