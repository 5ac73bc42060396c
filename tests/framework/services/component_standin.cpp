// Until the application layer is linked into these tests, a bare TComponent stands in for the
// framework's component class, so the services can be declared on it. When the real class is
// there, this file does nothing.
#include "framework/core/vlclass.h"

namespace {

tarvel::Class* declareComponent() {
  return tarvel::FrameworkClass("TComponent", {}).data("oOwner").create();
}

tarvel::ClassSlot componentSlot(&declareComponent);

tarvel::Value componentFunction(tarvel::Args& args) { return componentSlot.call(args); }

struct StandIn {
  StandIn() {
    if (!tarvel::intern("TCOMPONENT")->function) tarvel::registerFunction("TCOMPONENT", &componentFunction);
  }
};

}  // namespace

// Registered on first use by the tests' main, after every real registration ran.
void ensureComponentClass() { static StandIn standIn; }
