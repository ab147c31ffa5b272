#pragma once
// Shared by the test programs that report on standard output: one line at a time
// from any thread, and a recording shell that also prints every page event as
// "event <name> <payload>".
#include <iostream>
#include <mutex>
#include <string>

#include "platform/fake/fake.h"

namespace mewrix::test {

inline void say(const std::string& line) {
  static std::mutex mu;
  std::lock_guard<std::mutex> g(mu);
  std::cout << line << std::endl;
}

class PrintingShell : public fake::FakeShell {
 public:
  Status emit(std::string_view event, std::string payload) override {
    say("event " + std::string(event) + " " + payload);
    return fake::FakeShell::emit(event, std::move(payload));
  }
};

}  // namespace mewrix::test
