#pragma once
// One catalogue record as a line of JSON, as `valmora dump` and `valmora search` print it: the
// text fields up to their first zero byte converted to UTF-8 (not trimmed), then duration_ms and
// size. Any thread.
#include <QByteArray>

#include "database/catalogue/catalogue_record.h"

QByteArray CatalogueRecordJson(const CatalogueRecord& record);
