#pragma once

// The process environment the web engine and Qt's graphics read when they start: set before
// the application object exists, and tidied once it does.

namespace zorlan::shell {

class EngineEnvironment {
public:
  // Before the application object: the engine reads its switches once, when the first profile
  // is made, and Qt Quick and the engine read the graphics choices when they start.
  static EngineEnvironment prepare();
  // Once the application object exists: what only Qt needed to read is taken back, so programs
  // we open do not inherit it.
  void after_application_made() const;

private:
  bool gl_integration_set_ = false;
};

} // namespace zorlan::shell
