#pragma once

namespace vardel {

struct Workspace;
class CommandHost;

// 1223: principal curve of the class of the first selected fiber.
void onPrincipalCurve(Workspace& ws, CommandHost& host);
// 1224: empty curve slots for every class.
void onClearPrincipalCurves(Workspace& ws, CommandHost& host);
// 1250: abstract lines; shows the embedding's time ("MDS time") and the
// new line amount, or why it refused ("Warning!").
void onAbstractLines(Workspace& ws, CommandHost& host);
// 1251: switches between the original and the abstract lines and shows
// the line amount of the list now shown.
void onSwitchAbstraction(Workspace& ws, CommandHost& host);

}  // namespace vardel
