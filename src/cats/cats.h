#pragma once
// The pet catalogue in one include: records and their JSON forms, validation and
// saving, the store, the built-in pets and the schema document.
#include "cats/builtin.h"
#include "cats/cat_record.h"
#include "cats/schema.h"
#include "cats/store.h"
#include "cats/validation.h"
