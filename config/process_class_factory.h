// The process-wide class factory: the one TvxClassFactory whose client
// options the Indy client calls and the WinInet transfers read. The program
// makes it at start (after http_client_global_init) and frees it at the end;
// test programs get it from config/class_factory_environment_test_util.h,
// and a test may put a factory with other options in place for a scope
// (the setting is a vx::ProcessSetting). Safe on any thread: readers hold
// their own reference to a factory that is never changed once published.
#pragma once

#include <memory>

#include "config/vx_class_factory.h"
#include "platform/rtl/process_setting.h"

namespace vx {

ProcessSetting<std::shared_ptr<const TvxClassFactory>>& process_class_factory_setting();

// Makes the factory (client options from the registry) and publishes it.
void create_process_class_factory();
// Drops the published factory.
void free_process_class_factory();
// The published factory; raises Exception "class factory not created"
// when there is none.
std::shared_ptr<const TvxClassFactory> process_class_factory();

}  // namespace vx
