// The capabilities a device on "canonical-v1" offers; the service's answer to "device.hello".
export const DEVICE_CAPABILITIES = Object.freeze([
  'fs.list', 'fs.stat', 'fs.read', 'fs.write', 'fs.copy', 'fs.move', 'fs.find', 'fs.grep',
  'fs.mkdir', 'fs.patch', 'fs.trash', 'fs.ocr', 'fs.tags', 'fs.xattr', 'fs.upload',
  'script.shell', 'script.jxa', 'sdef.get', 'clipboard.read', 'clipboard.write',
  'battery.get', 'location.get', 'location.geocode',
  'browser.tabs', 'browser.open', 'browser.read', 'browser.eval', 'browser.close', 'browser.screenshot',
  'device.info',
  'mail.accounts.list', 'mail.mailboxes.list', 'mail.messages.list', 'mail.messages.find',
  'mail.messages.get', 'mail.messages.contentPreview.get', 'mail.messages.mark',
  'mail.messages.move', 'mail.messages.delete', 'mail.send', 'mail.reply', 'mail.forward',
  'calendar.list', 'calendar.events.list', 'calendar.events.get', 'calendar.events.delete',
  'calendar.events.export', 'calendar.events.create', 'calendar.events.update',
  'reminders.lists', 'reminders.list', 'reminders.get', 'reminders.complete',
  'reminders.delete', 'reminders.create', 'reminders.update',
]);
