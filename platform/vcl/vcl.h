#pragma once
// Everything a form unit needs from the class layer.
#include "classes.h"
#include "controls.h"
#include "forms.h"
#include "message_box.h"
#include "system.h"
