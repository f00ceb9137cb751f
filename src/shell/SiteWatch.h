#pragma once

// A program that finds its site changed under it by another program stops writing to it. Two
// programs on one data folder normally cannot change the whole site under each other (the folder's
// claim, SiteClaim); where the claim does not reach the other program (a network share whose locks
// do not meet), this catches what it let through, at the one place every write passes: the opening
// of an index or account database for writing.
namespace shell {

// Watches the data folder in force from now on: a database of it (the index, an account) that is
// opened for writing or made is refused, saying what happened and what to do, when since this call
//  - the index was replaced and the password in force no longer opens it (another program changed
//    the program password), or
//  - a record of a change to the whole site appeared, waiting to be finished (another program's
//    change cut short after its commit: the next start would undo what is written now).
// A change this program makes itself, holding the folder to itself, is not watched. Called once the
// password of the folder is settled (start-up, a change of the data folder).
void watchSiteForChanges();

} // namespace shell
