/*
 * Passes the owned engine to orvek_destroy when the handle is destroyed.
 */
#include "controller/engine_handle.h"

OrvekEngineHandle::~OrvekEngineHandle() { orvek_destroy(pointer); }
