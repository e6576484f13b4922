// The texts of a caught exception for the daemon's log lines: its message
// as UTF-16 text and its class name ("Exception", "EDatabaseError"), as in
// "processing exception (" + class name + " - " + message + ")".
// Stateless; safe on any thread.
#pragma once

#include <exception>
#include <string>

std::u16string ExceptionMessage(const std::exception& Error);
// The class name without namespaces.
std::u16string ExceptionClassName(const std::exception& Error);
