#pragma once

// The pickup model lives beside the command-line simulator that shares it.
#include "pickup-model/PickupModel.h"
