// The events between the main window and the pet window about Ask's reply bubble.
export const BUBBLE_VISIBILITY = 'assistant-chat-bubble://visibility';
export const BUBBLE_VISIBILITY_REQUEST = 'assistant-chat-bubble://visibility-request';
