// tapestry-render mini: art files to the miniature viewer's picture.
#pragma once

namespace render {

// Runs `tapestry-render mini ...`; argv[1] is "mini". Returns the exit code.
int RenderMiniMain(int argc, char** argv);

}  // namespace render
