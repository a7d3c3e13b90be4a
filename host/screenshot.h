// Screenshots: the adapter's frame as it is (720x400, 640x400 or 320x200),
// saved as a PNG in the user's pictures folder, never in the folder being
// browsed (a new file there would change the list the program shows).
#pragma once

#include <ctime>
#include <string>

#include "pc/pc.h"
#include "pc/raster.h"

namespace host {

// Where the user keeps pictures, from the variables as the process has
// them (null when unset): XDG_PICTURES_DIR from the environment, else from
// the desktop's user-dirs.dirs in XDG_CONFIG_HOME (or ~/.config), else
// ~/Pictures. Empty when there is no home to find it in.
std::string PicturesFolder(const char* xdgPicturesDir, const char* xdgConfigHome, const char* home);
// The same from this process's environment (and the password database when
// HOME is unset).
std::string PicturesFolderFromEnvironment();

// The file name for a screenshot taken at `when` (local time); attempt 1 is
// the plain name, later attempts add "-2", "-3", ... for pictures taken
// within the same second.
std::string ScreenshotName(const std::tm& when, int attempt);

struct ScreenshotResult {
  bool saved = false;
  std::string path;   // saved: where
  std::string error;  // not saved: one line saying why
};

// Writes the frame into the folder (created if missing) under the name for
// `when`, never over an existing file. The picture is written under a
// hidden temporary name first and renamed into place when complete, so the
// folder never holds half a picture, also when the disk is full.
ScreenshotResult SaveScreenshot(const pc::Frame& frame, const std::string& folder, const std::tm& when);

// What the screenshot keys do in every host: the frame as the adapter makes
// it now, at its own size (not a host's scaled copy), saved in the user's
// pictures folder under the local time.
ScreenshotResult SaveScreenshotNow(const pc::Pc& pc);

// The line a host shows for a screenshot: where it went, or why it failed.
std::string ScreenshotMessage(const ScreenshotResult& result);

}  // namespace host
