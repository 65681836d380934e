#pragma once
// The Setup dialog's reading of the settings at the server's start: the port the clients use,
// the manual-control start options, and the serial ports that may hold the external dispenser.
// Missing values are written with their defaults; failures are shown and the defaults kept.

#include "devserver/bus/ServerSetup.h"
#include "devserver/bus/ServerUi.h"
#include "devserver/core/BusPorts.h"

namespace qdx::server {

// Reads under the Setup lock and marks the settings read.
void readServerSettings(bus::ServerSetup& setup, bus::ServerUi& ui, BusPorts& ports);

} // namespace qdx::server
