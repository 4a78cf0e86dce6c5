// tests/storage/coedit_driver.h: the share driver's CoEdit commands: tables
// opened on the network session, images locking and posting their records,
// the stress run that logs every post, and a post stopped half way.
#pragma once
#include <sstream>
#include <string>

// The storage engine a member needs before it joins, and the table lock
// hooks after.
void coedit_driver_setup();
void coedit_driver_joined();
// Runs cmd when it is a CoEdit command: true with its result in *out.
bool coedit_command(const std::string& cmd, std::istringstream& in, int* out);
