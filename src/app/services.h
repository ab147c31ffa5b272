#pragma once
// The subsystems as the application reaches them: each through the service
// interface its own folder declares.
#include "cats/service.h"
#include "input/service.h"
#include "mcp/service.h"
#include "obs/service.h"
#include "petwindow/service.h"
#include "tray/service.h"
#include "updater/service.h"

namespace mewrix::app {

struct Services {
  petwindow::PetWindow* pet = nullptr;
  petwindow::PetMotion* motion = nullptr;
  tray::Tray* tray = nullptr;
  mcp::Mcp* mcp = nullptr;
  obs::Obs* obs = nullptr;
  updater::Updater* updater = nullptr;
  input::Input* input = nullptr;
  cats::Cats* cats = nullptr;
};

}  // namespace mewrix::app
