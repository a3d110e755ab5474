// ENV_SET, ENV_RESTORE.
#include "zentrel/bridges/Env.h"
#include "zentrel/frame/Frame.h"

using namespace zentrel;

ZENTREL_EXPORT int ENV_SET(const char* name, const char* val) {
  trace("zentrel.dll:ENV_SET: name = %s, val = %s", name, val);
  // set expands %NAME% references in val and remembers the variable's earlier value, so
  // ENV_RESTORE can put it back. Failure gives 0.
  return runExport<EnvContext>(
      0, {name, val}, [&](EnvContext& env) { return env.set(name, val) ? 1 : 0; }, kCheckFirst);
}

ZENTREL_EXPORT int ENV_RESTORE() {
  trace("zentrel.dll:ENV_RESTORE");
  return runExport<EnvContext>(0, {}, [](EnvContext& env) {
    env.restore();
    return 1;
  });
}
