import './index.css';

import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

import { PlaceholderView } from './PlaceholderView';

const container = document.getElementById('root');
if (container === null) {
  throw new Error('The page has no #root element to mount into');
}
createRoot(container).render(
  <StrictMode>
    <PlaceholderView />
  </StrictMode>,
);
