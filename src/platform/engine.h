#pragma once
// What game components may reach of the engine.
#include "platform/camera.h"
#include "platform/event.h"
#include "platform/log.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/pointer.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/routine.h"
#include "platform/scene.h"
#include "platform/time.h"
