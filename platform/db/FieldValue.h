#pragma once
// Values of fields: conversion of what a caller assigns to the field's type with the field's
// checks (size, range), the form SQLite stores, and the text a grid or an edit shows.
// Numbers never follow the locale.

#include "platform/db/FieldDef.h"

#include <QVariant>

namespace qdx::db {

bool isNull(const QVariant& value);

// A value assigned to a field, converted to the field's type and checked: a text longer than
// the field's size or a number outside its range throws DbError. Empty text is null.
QVariant assignedValue(const FieldDef& field, const QVariant& value);

// A value read from a file or used as a search key: converted to the field's type without
// checks; a value that does not convert is kept as it is.
QVariant storedValue(const FieldDef& field, const QVariant& value);

// What SQLite is given for a value: booleans as 0/1, null as null.
QVariant bindValue(const QVariant& value);

// The text a grid shows: the display format for numbers, "True"/"False", empty for null.
QString displayText(const FieldDef& field, const QVariant& value);
// The text an edit box shows while editing: the value in full, without display format.
QString editText(const FieldDef& field, const QVariant& value);

// The class library's number pattern: '0' a digit always shown, '#' a digit shown when significant,
// '.' the decimal point, ',' thousands grouping, up to three ';'-separated sections
// (positive;negative;zero). An empty pattern gives 15 significant digits.
QString formatFloat(const QString& pattern, double value);

} // namespace qdx::db
