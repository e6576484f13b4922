/*
 * Keeps one shared slot for the class factory and the calls that fill, empty and read it. A reader
 * gets its own shared reference, so a factory already handed out outlives
 * free_process_class_factory; reading an empty slot raises.
 */
#include "config/process_class_factory.h"

#include "platform/rtl/exception.h"

namespace vx {

ProcessSetting<std::shared_ptr<const TvxClassFactory>>& process_class_factory_setting() {
  // Built on the first call, which C++ runs once even when several threads arrive together, so no
  // start-up order between source files matters.
  static ProcessSetting<std::shared_ptr<const TvxClassFactory>> setting;
  return setting;
}

void create_process_class_factory() {
  process_class_factory_setting().set(std::make_shared<const TvxClassFactory>());
}

void free_process_class_factory() { process_class_factory_setting().set(nullptr); }

std::shared_ptr<const TvxClassFactory> process_class_factory() {
  std::shared_ptr<const TvxClassFactory> factory = process_class_factory_setting().get();
  if (!factory) throw Exception("class factory not created");
  return factory;
}

}  // namespace vx
