// Our declarations of the VST 3 binary interface (Linux x86-64).
#pragma once

#include "vst3/component.h"
#include "vst3/contextmenu.h"
#include "vst3/controller.h"
#include "vst3/events.h"
#include "vst3/factory.h"
#include "vst3/host.h"
#include "vst3/module.h"
#include "vst3/processor.h"
#include "vst3/runloop.h"
#include "vst3/speakers.h"
#include "vst3/stream.h"
#include "vst3/types.h"
#include "vst3/unit.h"
#include "vst3/view.h"
