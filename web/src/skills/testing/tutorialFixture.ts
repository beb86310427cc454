// A skill tutorial event as the native side writes it, for the tests of both windows.
export const VALID_EVENT = {
  cancelledTimedAwayRequestId: null,
  correlationId: 'c-1',
  mainWindow: { focused: true, moved: false, position: { x: 0, y: 0 }, size: { width: 800, height: 600 } },
  petId: 'pet-1',
  petWindowVisible: true,
  sameMonitor: true,
  showHint: true,
  skillId: 'sit',
  targetMonitor: { position: { x: 0, y: 0 }, scaleFactor: 1, size: { width: 1280, height: 800 } },
  tutorialVersion: '1.5.0',
};
