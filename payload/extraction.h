#pragma once
// Payload extraction, the "Progress" step: decodes the joined archive into the decoded payload, splits the
// payload into the catalogued files and commits them. Every file is staged beside its target first (see
// payload/install_transaction.h): nothing of an earlier installation is given up before the commit, and
// RollBackInstallation puts it back after any stop before then. ExtractionDialogProc is declared in steps.h.

#include "payload/install_transaction.h"

#include <windows.h>

#include <string>

// Readies the run's transaction over the catalogue's files in this destination.
void PrepareInstallation(const std::string& destination);

// Tells the user, in a box over owner, what stops an interrupted run from being put in order and what to do;
// true when it did (the recovery failed or found a journal that is not this product's).
bool TellIfUnsettled(HWND owner, Recovery recovery);

// Settles what an interrupted run left in the destination, then writes this run's journal: called by the volume
// assembly before it creates the joined archive. False, after telling the user why and with nothing written,
// when what was left cannot be settled; raises EInOutError when the journal cannot be written.
bool BeginInstallation(HWND owner);

// Undoes a run that has not committed (or finishes one that has): every earlier file back under its name,
// every staged file and the joined archive gone. Closes what the decoding still holds open first. Called by
// the abort's clean-up and before the fatal error report. Raises an Exception that says what is left where when
// not everything could be put back.
void RollBackInstallation();

// Decodes JoinedArchiveFile into the main program's staged file and deletes the archive. Clears ContinueFlag
// when the payload cannot be created (and the user gives up) or the archive cannot be opened.
void DecodePayload();

// Copies each catalogued stretch of the decoded payload into its staged file, cuts the payload back to the main
// program and empties the catalogue. Every failure is fatal (EInOutError); a file that cannot be created and
// that the user gives up on clears ContinueFlag.
void SplitPayload();

// The "Progress" step's work, with owner as the owner of its boxes: decoding, the split and the commit. True when
// the installation committed.
bool ExtractPayload(HWND owner);

// Moves the earlier files aside and gives the staged ones their names. Clears ContinueFlag when the user gives
// up on a file that cannot be replaced.
void CommitStagedFiles();
