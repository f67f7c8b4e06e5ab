#pragma once
// Payload extraction, the "Progress" step: decodes the joined archive into the decoded payload, then
// splits the payload into the catalogued files. ExtractionDialogProc is declared in steps.h.

// Decodes JoinedArchiveFile into MainProgramFile in the destination and deletes the archive. Clears
// ContinueFlag when the payload or the archive cannot be opened.
void DecodePayload();

// Copies each catalogued stretch of the decoded payload into its own file, cuts the payload back to the
// main program and empties the catalogue. Reopening the payload failing is fatal (EInOutError).
void SplitPayload();
