#pragma once
// Base's command line: "hidden" or "fromplayer", the player's window handle and the database
// file; or a database file alone (opened by the operator or the file type). Any thread.
#include <QString>
#include <QStringList>
#include <cstdint>

struct BaseCommandLine {
  enum class Role { Operator, Hidden, FromPlayer };
  Role role = Role::Operator;
  // The player's window from the command line; 0 when there is none or it is not a number.
  uint32_t playerWindow = 0;
  // The base named on the command line; empty for none.
  QString baseFile;

  bool Hidden() const { return role == Role::Hidden; }
  bool FromPlayer() const { return role != Role::Operator; }
};

// `arguments` without the program name.
BaseCommandLine ParseBaseCommandLine(const QStringList& arguments);
