export default function PetView() {
  return <div className="view" data-view="pet" />;
}
