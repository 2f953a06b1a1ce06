#pragma once

#include "base/result.hpp"
#include "platform/linux/card/card_module_abi.h"

namespace corvane::shell::gtk {

// The card module, loaded from the program's own folder on the first call and kept for the rest of
// the run (WebKit cannot be unloaded). A module that cannot be loaded is reported again on every
// call, so each request for the card tries anew.
Result<const CorvaneCardModule*> load_card_module();

}  // namespace corvane::shell::gtk
