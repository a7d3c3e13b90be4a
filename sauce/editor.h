// Editing the SAUCE record of the selected file.
#pragma once

#include <string>

namespace pc {
class Dos;
}
namespace core {
struct Program;
}

namespace sauce {

void EditSauce(core::Program& program);
// Today's date from DOS as eight digits CCYYMMDD.
std::string StampSauceDate(pc::Dos& dos);

}  // namespace sauce
