export { default } from './AssistantTutorial';
