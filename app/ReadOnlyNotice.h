#pragma once

class TForm1;

// A database that may only be read for a reason of its own (a role without the rights to change
// the table, a standby server) says so in one sentence, once, after the window is up; edit and
// insert are then refused as on a write-protected file. Nothing for a database that may be
// written, nor for a write-protected file.
void tellWhyReadOnly(TForm1& form);
