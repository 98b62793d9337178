// The setup program's fixed texts and the lines it writes around its
// procedures: banner, usage, the invalid-argument line and the failure line.
// The texts are compiled into the program, not read from its version block.
// Each writer writes to the given stream and flushes it. Safe from any thread
// (each call writes its lines with the stream's own locking).
#pragma once

#include <cstdio>
#include <string_view>

namespace twl::setup {

inline constexpr const char* kProgramName = "Twl-Setup.exe";
inline constexpr const char* kToolName = "Twl-Setup";
inline constexpr const char* kRelease = "R8-V2.04";
inline constexpr const char* kModuleDate = "2018JUL02";
inline constexpr const char* kPackageName = "Twl-DriverPackage";
inline constexpr const char* kThirtyTwoBitBuild = "Twl-Setup.x32.exe";
inline constexpr const char* kFrameworkLibrary = "difxapi.x64.dll";

// Failure texts of the start-up.
inline constexpr const char* kNoAdministratorText =
    "THIS TREVALO PRINTER DRIVER SETUP UTILITY REQUIRES ADMINISTRATOR RIGHTS\n";
inline constexpr const char* kNoWorkingDirectoryText = "COULD NOT INQUIRE CURRENT WORKING DIRECTORY\n";

// An empty line, the tool name, release and date, the package name, an empty line.
void WriteBanner(std::FILE* out);

// The thirteen usage lines.
void WriteUsage(std::FILE* out);

// "! Twl-Setup.exe: Invalid argument ("<option>")".
void WriteInvalidArgument(std::FILE* out, std::string_view option);

// "TREVALO DRIVER SETUP FAILED: <text>" and a line feed.
void WriteFailure(std::FILE* out, std::string_view text);

}  // namespace twl::setup
